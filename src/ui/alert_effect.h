#pragma once

namespace varnholt {

// One loaded alert sound. The real one wraps a QSoundEffect; tests put a recorder in its place,
// since without an audio device a QSoundEffect never leaves its playing state.
class AlertEffect
{
public:
    virtual ~AlertEffect() = default;
    // Starts playback from the beginning; false when it could not be started.
    virtual bool play() = 0;
    // Stops playback and lets go of the sound's source.
    virtual void stop_and_clear() = 0;
};

} // namespace varnholt
