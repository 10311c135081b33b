/*
 * Holds the program's title text.
 */
#include "app/window/app_title.h"

const char* const AppTitle = "Radiosity: lightmaps gathered from every texel, by the Radiosity authors";
