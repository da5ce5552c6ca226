"""What the window tests do with the desktop program's window, as a
person does it: sign in, wait for the window to show a state, find the rail.
Positions are those of the window's layout at scale 1; `self.scale` turns
them into screen pixels (set it to the program's QT_SCALE_FACTOR).
"""

import time

ACCENT = (243, 146, 0)
WHITE = (255, 255, 255)


class WindowSteps:
    scale = 1

    def px(self, value):
        """A position or size of the window's layout in the screen's pixels."""
        return int(round(value * self.scale))

    def rail_width(self, display, window):
        """The rail: 320 wide, at most 40% of a narrow window."""
        _, _, width, _ = display.geometry(window)
        return min(self.px(320), max(self.px(215), int(width * 0.4)))

    def wait_for(self, seen, text, timeout):
        deadline = time.monotonic() + timeout
        while not any(text in line for line in seen):
            self.assertLess(time.monotonic(), deadline, f"no line with {text!r}:\n" + "\n".join(seen[-40:]))
            time.sleep(0.1)

    def wait_for_change(self, display, window, before, path, timeout=60):
        """The next screenshot that differs from `before`."""
        deadline = time.monotonic() + timeout
        while True:
            time.sleep(0.5)
            image = display.screenshot(window, path)
            if image.tobytes() != before.tobytes():
                time.sleep(0.5)  # let the frame settle
                return display.screenshot(window, path)
            self.assertLess(time.monotonic(), deadline, f"the window did not change ({path.name})")

    def wait_for_colour(self, display, window, box, colour, path, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            if colour in image.crop(box).getdata():
                return image
            self.assertLess(time.monotonic(), deadline, f"no {colour} in {box} ({path.name})")
            time.sleep(0.5)

    def wait_for_read(self, display, window, rail, path, timeout=30):
        """Until the selected rail row (the accent bar at its left edge)
        shows no unread badge (the accent colour elsewhere in the row)."""
        deadline = time.monotonic() + timeout
        while True:
            image = display.screenshot(window, path)
            bar = [y for y in range(image.height) if image.getpixel((self.px(1), y))[:3] == ACCENT]
            if bar and ACCENT not in image.crop((self.px(8), min(bar), rail, max(bar) + 1)).getdata():
                return
            self.assertLess(time.monotonic(), deadline, f"the open conversation stays unread ({path.name})")
            time.sleep(0.5)

    def sign_in(self, display, window, user, password, seen, screenshots):
        """As a person does: the splash's SIGN IN (it has the focus), then
        the user name, Tab, the password and Return."""
        _, _, width, height = display.geometry(window)
        centre = (width // 2 - 10, height // 2 - 10, width // 2 + 10, height // 2 + 10)
        deadline = time.monotonic() + 30
        # The pointer in the window gives it the keyboard; the login card
        # (white) replaces the splash once SIGN IN is pressed.
        while WHITE not in display.screenshot(window, screenshots / "login.png").crop(centre).getdata():
            self.assertLess(time.monotonic(), deadline, "the sign-in screen did not show")
            display.click(window, self.px(20), self.px(20))
            display.key("Return")
            time.sleep(0.5)
        display.type_text(user)
        display.key("Tab")
        display.type_text(password)
        display.key("Return")
        self.wait_for(seen, "APPLICATION STATE TRANSITION: STARTED", 90)

