#include <app/saved_state.h>
#include <gtest/gtest.h>

int placeholder_saved_state;
