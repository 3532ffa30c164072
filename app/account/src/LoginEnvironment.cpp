/*
 * Hands out one LoginEnvironment, built on the first call and shared afterwards.
 */
#include "account/LoginEnvironment.h"

LoginEnvironment& LoginEnvironment::shared() {
    static LoginEnvironment env;
    return env;
}
