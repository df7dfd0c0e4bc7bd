#!/usr/bin/python3
"""The interface check on small trees: a clean one passes, and each way of
breaking the rule fails with its own line."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_interfaces.py')

# One outside component with its interface header and a test control, one
# product that uses it as it should.
CLEAN = {
    'platform/cam/include/cam.h':
        '#ifndef CAM_H\n#define CAM_H\n'
        'typedef struct cam_frame {\n\tint w, h;\n} cam_frame;\n'
        'int cam_open(int id);\nextern int cam_debug;\n#endif\n',
    'platform/cam/testapi/cam_sim.h': 'void cam_sim_fail(int on);\n',
    'platform/cam/cam.c': '#include "cam.h"\nint cam_debug;\nint cam_open(int id) { return id; }\n',
    'platform/cam/CMakeLists.txt': 'add_library(cam cam.c)\n',
    'prod/include/prod.h': 'int prod_start(void);\n',
    'prod/src/prod_int.h': 'int prod_step(void);\n',
    'prod/src/prod.c':
        '#include "cam.h"\n#include "prod.h"\n#include "prod_int.h"\n'
        'int prod_start(void) { cam_frame f = {0, 0}; return cam_open(f.w); }\n',
    'prod/tests/prod_test.c': '#include "cam_sim.h"\n',
}

# (what breaks the rule, files added or replaced, the line the check prints)
BROKEN = [
    ('a call declared again', {'prod/src/prod_int.h': 'int cam_open(int id);\n'},
     'cam_open declared again'),
    ('a data object declared again', {'prod/src/prod_int.h': 'extern int cam_debug;\n'},
     'cam_debug declared again'),
    ('a record defined again', {'prod/src/prod_int.h': 'typedef struct {\n\tint w;\n} cam_frame;\n'},
     'cam_frame defined again'),
    ('a second component declaring the call',
     {'platform/other/include/other.h': 'int cam_open(int id);\n'}, 'cam_open is declared in'),
    ('product code including a test control', {'prod/src/prod.c': '#include "cam_sim.h"\n'},
     'includes cam_sim.h, which is not an interface header'),
    ('a stand-in including a product src/ header', {'platform/cam/cam.c': '#include "prod_int.h"\n'},
     'a stand-in includes prod/src/prod_int.h'),
    ('a second interface header of one component',
     {'platform/cam/include/cam_extra.h': 'int cam_close(int id);\n'}, 'platform/cam/include: 2 headers'),
    ('an interface header beside the kernel-side stand-in',
     {'platform/cam/kmod/include/cam_k.h': 'int cam_k_open(int id);\n'},
     'platform/cam/kmod/include: an interface folder outside platform/cam/include/'),
    ('a stand-in build reaching into a product src/',
     {'platform/cam/CMakeLists.txt': 'include_directories(${CMAKE_SOURCE_DIR}/prod/src)\n'},
     'a stand-in reaches into prod/src'),
]


def check(files):
    with tempfile.TemporaryDirectory() as top:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
            with open(os.path.join(top, path), 'w') as f:
                f.write(text)
        r = subprocess.run([sys.executable, CHECK, '--top', top], capture_output=True, text=True)
        return r.returncode, r.stdout


class CheckInterfaces(unittest.TestCase):
    def test_clean_tree_passes(self):
        rc, out = check(CLEAN)
        self.assertEqual(rc, 0, out)
        self.assertIn('0 problems', out)

    def test_each_break_is_found(self):
        for what, change, line in BROKEN:
            with self.subTest(what):
                rc, out = check({**CLEAN, **change})
                self.assertEqual(rc, 1, out)
                self.assertIn(line, out)


if __name__ == '__main__':
    unittest.main()
