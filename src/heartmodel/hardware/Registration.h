#pragma once
// Registers the lead-related parameter components (device type, sensed amplitudes,
// interference).
void RegisterHardwareComponents();
