// How the contract test runs on one host (tests/contract/<host>.cpp).
#ifndef KESTRAVO_TESTS_CONTRACT_HOST_H
#define KESTRAVO_TESTS_CONTRACT_HOST_H

namespace contract {

// The host as the program finds it after pc::Start: its VGA powered on,
// in mode 3, no key typed.
void PowerUp();

// Runs a program on the host; the status it ends with through pc::Exit.
int RunOnHost(void (*program)());

}  // namespace contract

#endif
