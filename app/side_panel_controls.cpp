/*
 * Small builders shared by the side-panel tabs: a group layout, sliders and spin boxes set from a
 * RangeSetting, and labels that follow a slider's value.
 */
#include "app/side_panel_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

QVBoxLayout* newGroupLayout(QGroupBox* group) {
  auto* layout = new QVBoxLayout(group);
  layout->setSpacing(4);
  layout->setContentsMargins(10, 4, 10, 6);
  return layout;
}

QSlider* newSlider(const RangeSetting& setting) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(setting.minimum, setting.maximum);
  slider->setValue(setting.initial);
  return slider;
}

QSpinBox* newSpinBox(const RangeSetting& setting) {
  auto* spin = new QSpinBox;
  spin->setRange(setting.minimum, setting.maximum);
  spin->setValue(setting.initial);
  return spin;
}

void followSlider(QSlider* slider, QLabel* label, const char* format) {
  // The connection lives as long as the slider; format is kept as a pointer, so it must outlive
  // the slider.
  QObject::connect(slider, &QSlider::valueChanged, slider,
                   [label, format](int value) { label->setText(QString(format).arg(value)); });
}

void addFollowedSlider(QVBoxLayout* layout, QLabel*& label, QSlider*& slider, const char* format,
                       const RangeSetting& setting) {
  // Written here because the slider gets its initial value before the label follows it.
  label = new QLabel(QString(format).arg(setting.initial));
  layout->addWidget(label);
  slider = newSlider(setting);
  followSlider(slider, label, format);
  layout->addWidget(slider);
}
