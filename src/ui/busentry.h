#pragma once

class BusService;
class Main;

// What the bus asks of the window: any call brings it to the front, offered bookmarks enter the
// selected category as the new-bookmark sheet enters them (with the title given until the page's
// own arrives), and refusals are told in a message that stays open beside the window and on
// standard error.
void connectBusToWindow(BusService &bus, Main &window);
