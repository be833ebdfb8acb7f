// The Windows tests of the module, run under Wine by run-wine-tests.sh:
//     laminor_wintest.exe [gtest options] --module=PATH --corpus=DIR
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "module_under_test.h"

// Fills test_paths from the command line before any test runs; a bad command line returns 2,
// distinct from the 1 of failed tests.
int main(int argc, char **argv)
{
    // Takes GoogleTest's own options out of argv and lowers argc, so the loop can reject whatever
    // it doesn't know.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--module=", 9) == 0) {
            test_paths.module = argv[i] + 9;
        } else if (strncmp(argv[i], "--corpus=", 9) == 0) {
            test_paths.corpus = argv[i] + 9;
        } else if (strncmp(argv[i], "--expected=", 11) == 0) {
            test_paths.own_expected = argv[i] + 11;
        } else {
            fprintf(stderr, "laminor_wintest: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // An empty value, as in "--module=", is refused too; --expected= is optional.
    if (test_paths.module.empty() || test_paths.corpus.empty()) {
        fprintf(stderr, "usage: laminor_wintest [gtest options] --module=PATH --corpus=DIR\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
