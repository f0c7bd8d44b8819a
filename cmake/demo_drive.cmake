# The demo drive's folders below its installer file: C/ stands for drive C:,
# with a game directory at games\wreck holding the four data folders that the
# program looks for. tools/ lays them out in build/demo, cmake/install.cmake's
# rules and the Windows zip (cmake/windows_package.cmake) install them.
set(DEMO_GAME_DIRS C/Games/Wreck/Data/PixelMap C/Games/Wreck/Data/Races
                   C/Games/Wreck/Data/64x48x8/Fonts)
