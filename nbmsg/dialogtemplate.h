// Dialog templates as the resource holds them. Pure.
#pragma once

#include <stddef.h>

// Room for the magnifier's template; a template that needs more is not copied.
static const size_t kDialogTemplateMax = 2048;

// Copies the dialog template of size bytes at in (the classic form, or the extended form
// with its 0xFFFF signature) into out with WS_VISIBLE cleared from its style, so that the
// dialog manager neither shows the dialog nor brings it to the foreground at creation. False,
// with out untouched, when the template is too short to hold its style or does not fit.
bool CopyHiddenTemplate(unsigned char* out, size_t outSize, const void* in, size_t size);
