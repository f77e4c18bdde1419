#pragma once

#include "TesselObject.h"

#include <string>

// The process's one FreeType library, counted by the object lists that use
// it; filters are made and freed on several threads, so under a mutex.
FT_Library TesselFreeTypeAcquire();
void TesselFreeTypeRelease();
int TesselFreeTypeUsers();

// Faces of that library, made and freed under its mutex: FreeType keeps the
// library's list of faces unguarded, and filters come and go on several
// threads. The caller must hold the library (an object list does).
FT_Error TesselFreeTypeNewFace(const std::string &path, FT_Face *face);
void TesselFreeTypeDoneFace(FT_Face face);

// The CJK system font used when a font object names no file; empty when
// none is installed.
std::string TesselSystemFont();

// The characters a text keeps: ".", digits, Latin letters and the CJK
// unified ideographs; invalid UTF-8 is dropped.
std::u16string TesselFilterText(const std::string &utf8);

// Renders the object's text into its glyph strip (no graphics work);
// false when there is nothing to draw.
bool TesselFillStrip(TesselObject &object);

// How many strips were filled since the process started.
long TesselTextRebuildCount();
