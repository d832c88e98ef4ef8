/* Watches the X server for the first paint of a window, the same way for any
 * program: waits for a top-level window with the given title to be mapped,
 * then, on every damage to it, reads its pixels; the first frame that shows
 * text (mostly light pixels with some dark ones) is the first paint.
 *
 *   paint_watch TITLE TIMEOUT_MS [FRAME.ppm]
 *
 * Prints "ready" once it listens, then "mapped NS" and "painted NS" with
 * CLOCK_MONOTONIC nanoseconds (the clock Python's time.monotonic_ns reads).
 * Exit status 1 on timeout. With FRAME.ppm it also saves the frame it
 * counted as the first paint, to check what it saw. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int titled(Display *d, Window w, const char *title) {
  char *name = NULL;
  int match = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
  if (name) XFree(name);
  return match;
}

static const char *frame_path;

static void save_frame(XImage *img) {
  FILE *f = fopen(frame_path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      fwrite(rgb, 1, 3, f);
    }
  }
  fclose(f);
}

/* Text on a page: mostly light pixels, and some dark ones. A blank frame,
 * or the black one a window may show before anything is drawn, is not. */
static int shows_text(Display *d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
  XImage *img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  long light = 0, dark = 0;
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = img->bits_per_pixel == 32
                            ? ((unsigned int *)(img->data + (long)y * img->bytes_per_line))[x]
                            : XGetPixel(img, x, y);
      unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      unsigned luma = (r * 299 + g * 587 + b * 114) / 1000;
      if (luma > 200) ++light;
      else if (luma < 128) ++dark;
    }
  }
  int found = light * 2 > (long)img->width * img->height && dark >= 20;
  if (found && frame_path) save_frame(img);
  XDestroyImage(img);
  return found;
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: paint_watch TITLE TIMEOUT_MS [FRAME.ppm]\n");
    return 2;
  }
  if (argc == 4) frame_path = argv[3];
  const char *title = argv[1];
  long long deadline = now_ns() + atoll(argv[2]) * 1000000LL;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "paint_watch: cannot open the display\n");
    return 2;
  }
  int damage_event, damage_error;
  if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "paint_watch: the X server has no DAMAGE extension\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);

  Window target = 0;
  while (now_ns() < deadline) {
    if (!XPending(d)) {
      struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
      poll(&pfd, 1, 50);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == MapNotify && !target && titled(d, ev.xmap.window, title)) {
      target = ev.xmap.window;
      printf("mapped %lld\n", now_ns());
      fflush(stdout);
      XDamageCreate(d, target, XDamageReportNonEmpty);
      if (shows_text(d, target)) goto painted;
    } else if (target && ev.type == damage_event + XDamageNotify) {
      XDamageNotifyEvent *de = (XDamageNotifyEvent *)&ev;
      XDamageSubtract(d, de->damage, None, None);
      if (shows_text(d, target)) goto painted;
    }
  }
  fprintf(stderr, "paint_watch: no paint of \"%s\" in time\n", title);
  return 1;

painted:
  printf("painted %lld\n", now_ns());
  fflush(stdout);
  XCloseDisplay(d);
  return 0;
}
