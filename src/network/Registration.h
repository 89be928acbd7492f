#pragma once
// Registers the classroom's components: the master and slave modules and the database workers.
void RegisterNetworkComponents();
