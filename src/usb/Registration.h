#pragma once
// Registers the USB layer (ICypressDeviceWrapper with its backend setting) with the registry.
void RegisterUSBComponents();
