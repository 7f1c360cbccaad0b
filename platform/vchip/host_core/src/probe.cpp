// What the accelerator's rewrite must recognise in the compiler's output, compiled
// through it when the build is configured (HostCore.cmake): blocks, a store, a
// call, a return through the last block's hook and an empty endless loop.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile int kitProbeFlag;
int kitProbeStore[4];
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void kitProbeCall(int value);

int kitProbeLoop(int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += kitProbeFlag;
    kitProbeStore[i % 4] = sum;
  }
  kitProbeCall(sum);
  return sum;
}

void kitProbeTail() {
  if (kitProbeFlag != 0) {
    kitProbeStore[0] = 1;
  }
}

[[noreturn]] void kitProbeSpin() {
  for (;;) {
  }
}
