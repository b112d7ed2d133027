// ClassifyPanOffset takes pointer offsets from anywhere on (or off) the
// screen. Each axis steps -1, 0 or +1 with a count of 0, 1 or 3, the cursor
// matches the two steps, and the dead zone and fast zone are where they are
// said to be; the controller's cursor id and answer take any wParam.
#include "controller_logic.h"
#include "fuzz_input.h"
#include "pan_logic.h"
#include "protocol.h"

static void CheckAxis(int32_t offset, int32_t step, int32_t count)
{
    int32_t want = offset > PAN_DEAD_ZONE ? 1 : offset < -PAN_DEAD_ZONE ? -1 : 0;
    FUZZ_CHECK(step == want);
    if (step == 0)
        FUZZ_CHECK(count == 0);
    else
        FUZZ_CHECK(count == ((offset > PAN_FAST_ZONE || offset < -PAN_FAST_ZONE) ? PAN_FAST_COUNT : 1));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    uint32_t pick = in.U8();
    int32_t dx = (int32_t)in.U32(), dy = (int32_t)in.U32();
    if (pick & 1)
        dx = (int8_t)dx;  // the interesting region lies near the anchor
    if (pick & 2)
        dy = (int8_t)dy;
    PanStep s = ClassifyPanOffset(dx, dy);
    CheckAxis(dx, s.hStep, s.hCount);
    CheckAxis(dy, s.vStep, s.vCount);
    static const int32_t kCursor[3][3] = {
        {IDCUR_PAN_NW, IDCUR_PAN_N, IDCUR_PAN_NE},
        {IDCUR_PAN_W, IDCUR_PAN, IDCUR_PAN_E},
        {IDCUR_PAN_SW, IDCUR_PAN_S, IDCUR_PAN_SE},
    };
    FUZZ_CHECK(s.idCursor == kCursor[s.vStep + 1][s.hStep + 1]);

    uintptr_t wParam = in.U32();
    FUZZ_CHECK(CursorIdFromWParam(wParam) == (uint16_t)(wParam & 0xFFFF));
    FUZZ_CHECK(((AdjustLinkAnswer(pick & 4) & 0xFFFF) != 0) == ((pick & 4) != 0));
    return 0;
}
