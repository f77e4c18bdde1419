#pragma once

#include "YqCoreExport.h"

#include <obs.hpp>

// The one writer of the overlay filter's "input_value" bag: made on one
// overlay filter, filled through the setters, and sent as one emission when
// it is destroyed. Identity and mute live on in the filter's settings, and so
// do the crop shift and zoom of the last layout pass, which later sets that
// move the name box or resize the badge follow.
class YQCORE_API YqTesselSet {
public:
    enum Identity { IDENTITY_MAIN_SPEAKER = 1, IDENTITY_TEACHER = 2, IDENTITY_STUDENT = 3 };

    explicit YqTesselSet(OBSSource filter); // the engine's counted OBSSafeRef
    virtual ~YqTesselSet();
    // Each copy has its own bag, so each frees and sends its own values.
    YqTesselSet(const YqTesselSet &other);
    YqTesselSet &operator=(const YqTesselSet &other);

    void Name(const char *text);
    void SetIdentity(Identity identity);
    void HideIdentity(bool hide);
    void Leave(bool left);
    void SetLeaveTips(const char *text);
    void HeadImage(const char *path, bool round);
    void VoiceVolume(int percent);
    void MuteVolume(bool mute);
    void CropX(int left, int right);
    void CropY(int top, int bottom);
    void Zoom(float a, float b);
    void SetFontSizeW(int width);
    void SetFontSizeH(int height);

private:
    void send();
    void SetText(const char *key, const char *text);
    void SetInt(const char *key, long long value);
    void SetPos(const char *object, const char *field, long long value);
    void AddUnscaled();
    void AddScaled();
    void AddHorizontalShift();
    void AddVerticalShift();
    void AddIdentity();
    void KeepLayoutGeometry();

    OBSSource m_filter;
    signal_handler_t *m_handler = nullptr;
    calldata_t m_bag = {};
    bool m_identityChanged = false;
    int m_identity = IDENTITY_MAIN_SPEAKER;
    bool m_muted = false;
    bool m_cropXGiven = false;
    int m_cropLeft = 0;
    int m_cropRight = 0;
    bool m_cropYGiven = false;
    int m_cropTop = 0;
    int m_cropBottom = 0;
    int m_fontWidth = 210;
    int m_fontHeight = 26;
    float m_zoom = 1.0f;
    bool m_zoomGiven = false;
    // The last layout pass's crop left and zoom, as the filter keeps them.
    int m_layoutLeft = 0;
    double m_layoutZoom = 1.0;
};
