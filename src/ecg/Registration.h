#pragma once
// Registers the ECG area's components with the component registry.
void RegisterECGComponents();
