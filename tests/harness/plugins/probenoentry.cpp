// A well-formed library that is neither a log type nor a filter: it lacks both entry points.
extern "C" int ProbeSomethingElse(void) { return 0; }
