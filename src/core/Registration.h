#pragma once
// Registers the core's components (journal, error log, system log, debug output) with the
// component registry. Called once by the main routine and by tests, before CreateInterfaces.
void RegisterCoreComponents();
