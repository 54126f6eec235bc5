#pragma once

#include "extras/settings_table.h"

class QGroupBox;
class QLabel;
class QSlider;
class QSpinBox;
class QVBoxLayout;

// The vertical layout every side-panel group box gets.
QVBoxLayout* newGroupLayout(QGroupBox* group);

// A horizontal slider or a spin box holding the setting's range and initial value, with nothing connected.
QSlider* newSlider(const RangeSetting& setting);
QSpinBox* newSpinBox(const RangeSetting& setting);

// Rewrites the label from "format" with the slider's new value on every change.
void followSlider(QSlider* slider, QLabel* label, const char* format);

// Adds a label showing "format" with the initial value and, below it, its slider, which the label follows.
void addFollowedSlider(QVBoxLayout* layout, QLabel*& label, QSlider*& slider, const char* format,
                       const RangeSetting& setting);
