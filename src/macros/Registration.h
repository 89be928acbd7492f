#pragma once
// Registers the components of the macro library: the macro runtime (IMacro).
void RegisterMacroComponents();
