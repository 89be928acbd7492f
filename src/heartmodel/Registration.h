#pragma once
// Registers the heart model's components with the component registry.
void RegisterHeartModelComponents();
