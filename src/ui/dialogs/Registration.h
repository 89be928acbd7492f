#pragma once
// Puts every dialog of ui/dialogs into the form registry (once per process; again after
// TFormFactory::Clear). Main thread.
void RegisterDialogs();
