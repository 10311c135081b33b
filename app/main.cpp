#include "platform/fpmode.h"

int main()
{
    SetFloatingPointMode();
    return 0;
}
