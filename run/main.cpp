/*
 * Hands the whole process to Run.
 */
#include "run/run.h"

// Run never returns, so code placed after it would not execute.
int main() { kestravo::Run(); }
