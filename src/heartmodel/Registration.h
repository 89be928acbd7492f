#pragma once
// Registers the heart model's components with the component registry (the lead-related
// parameter components: RegisterHardwareComponents in hardware/Registration.h).
void RegisterHeartModelComponents();
// The loop, clock, element network and automatic centres alone, without the rhythm and block
// managers: for tests that put their own stand-ins for those in the registry.
void RegisterHeartEngineComponents();
