// Not checked: tests include whatever they test.
#include "app/MainForm.h"
