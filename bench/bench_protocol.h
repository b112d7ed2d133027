// What the benchmark's own processes agree on.
#ifndef ROLVIK_BENCH_PROTOCOL_H
#define ROLVIK_BENCH_PROTOCOL_H

#define BENCH_HOST_TITLE "RolvikBenchHost"
#define BENCH_TARGET_TITLE "RolvikBenchTarget"
#define BENCH_PAN_TITLE "RolvikBenchPan"
#define BENCH_STAMP_NAME "RolvikBenchStamp"

// Same number as the controller's UM_GETHOOK: both hosts answer it.
#define BENCH_UM_GETHOOK 1034

// Low word of the lParam that marks the closing mouse move of a delivery;
// the high word carries the sample's sequence number.
#define BENCH_MOVE_MAGIC 0x7A5A

// Written by the target process, read by the sender: when the closing move
// of the latest delivery arrived, and how many scroll requests came before.
struct BenchStamp {
    volatile LONG seq;
    volatile LONG nScroll;
    volatile LONGLONG qpcArrival;
};

#endif
