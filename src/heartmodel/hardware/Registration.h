#pragma once
// Registers the lead-related parameter components (sensed amplitudes and interference) and the
// demo pacemaker and demo ICD.
void RegisterHardwareComponents();
