// Linked into the share test programs whose shares play media through the
// engine (video and audio material). The engine's media playback (obs-ffmpeg's
// decoder, on the media source's own thread) leaves one packet behind when a
// source ends. FFmpeg is built without frame pointers, so the report's stack
// ends in its allocator and cannot name the module; only these programs leave
// FFmpeg's allocator out of their leak reports, and every other program still
// reports FFmpeg allocations of ours.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() {
    return "leak:av_malloc\n";
}
