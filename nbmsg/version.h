// The product's name and version, shared by the version resources of picker.exe and
// nbmsg.dll and read by tools/dist.sh for the name of the release zip.
#pragma once

#define NB_PRODUCT_NAME "Nebro Color Picker"
#define NB_COMPANY_NAME "NEBRO"
#define NB_COPYRIGHT "Copyright (C) NEBRO"
#define NB_VERSION_BINARY 1, 0, 0, 0
#define NB_VERSION_TEXT "1.0"
