// A tiny library that the platform tests load by name.
extern "C" int qvtest_answer() { return 42; }
