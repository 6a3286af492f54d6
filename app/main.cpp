/*
 * Starts the process and returns MelvaneMain's result as its exit status.
 */
#include "app/StartUp.h"

int main(int argc, char** argv)
{
    return MelvaneMain(argc, argv);
}
