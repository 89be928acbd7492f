#pragma once
// Registers the ECG area's components with the component registry and fills the pattern table.
void RegisterECGComponents();
