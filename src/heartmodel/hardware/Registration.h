#pragma once
// Registers the lead-related parameter components (device type, sensed amplitudes,
// interference) and the demo pacemaker and demo ICD.
void RegisterHardwareComponents();
