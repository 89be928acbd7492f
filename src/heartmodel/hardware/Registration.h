#pragma once
// Registers the lead-related parameter components (sensed amplitudes and interference).
void RegisterHardwareComponents();
