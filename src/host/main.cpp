#include "host/application_main.h"

int main(int argc, char **argv)
{
    return qv::applicationMain(argc, argv);
}
