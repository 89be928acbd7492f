#pragma once
// Registers the USB layer (ICypressDeviceWrapper with its backend setting) with the registry.
void RegisterUSBComponents();
// The box device on top of the layer (it registers for the layer's device notifications).
void RegisterBoxDeviceComponents();
