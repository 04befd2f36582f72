#include "form1_fixture.h"

using namespace pixmora;
using namespace pixmora::test;
