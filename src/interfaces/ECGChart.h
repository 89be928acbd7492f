#pragma once
// Notification kinds published by an ECG chart on its drawing-changed subject. The chart
// publishes from its drawing thread or the window thread; window observers get them on the
// main thread.
#include "Interface.h"

#define KX_CHART_KIND(NAME, TEXT) inline constexpr TGUID NAME = TGUID::FromString(TEXT)

KX_CHART_KIND(nkECGChangeSpeed, "{4F7A2D30-6C1B-4E59-8A12-000000000001}"); // IChangeSpeedMessage
KX_CHART_KIND(nkECGTime, "{4F7A2D30-6C1B-4E59-8A12-000000000002}");        // ITimeMessage
KX_CHART_KIND(nkECGInit, "{4F7A2D30-6C1B-4E59-8A12-000000000003}");        // IInitECGMessage
KX_CHART_KIND(nkECGInitTrace, "{4F7A2D30-6C1B-4E59-8A12-000000000004}");   // IInitTraceMessage
KX_CHART_KIND(nkECGCursor, "{4F7A2D30-6C1B-4E59-8A12-000000000005}");      // ICursorMessage

#undef KX_CHART_KIND
