#include "BoxPackets.h"

#include "../core/Factory.h"

// Kept apart from the checks, so that the fuzz target builds them without the core.
TRefusalSink JournalRefusal() {
    return [](const std::string& ALine) { TKordavexFactory::Journal()->Write(ALine, 0); };
}
