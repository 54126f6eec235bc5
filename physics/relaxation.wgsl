// Relaxation shader: to be written.
