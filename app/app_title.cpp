/*
 * Holds the program's title text as one constant string.
 */
#include "app/app_title.h"

const char* const AppTitle = "Radiosity: lightmaps gathered on the graphics card, by the Radiosity authors";
