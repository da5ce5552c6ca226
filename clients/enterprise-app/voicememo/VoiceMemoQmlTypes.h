#pragma once

// The voice memo types the window's QML uses: the recorder's enum (the
// object itself is the front controller's) and the bubble's player.
void registerVoiceMemoQmlTypes();
