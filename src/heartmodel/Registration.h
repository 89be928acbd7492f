#pragma once
// Registers the heart engine's components with the component registry.
void RegisterHeartModelComponents();
