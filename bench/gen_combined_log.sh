#!/bin/sh
# gen_combined_log.sh [LINES [SEED]]: writes to standard output a logfile in
# NCSA combined format that looks like a real site's: a few thousand pages
# and their images, visitors from a pool of addresses over one month,
# referrers that are absent, inside the site, other sites or search engines
# with queries, a few percent of 404s and redirections, and several browsers.
# The same LINES and SEED always give the same file.
lines=${1:-1000000}
seed=${2:-1}
exec awk -v lines="$lines" -v seed="$seed" '
function pick(n) { return int(rand() * n) }
function page(  n) {
  n = pick(100) < 80 ? pick(400) : pick(3000)   # a few pages draw most visits
  return "/" sections[1 + n % 12] "/" words[1 + n % 40] "-" n ".html"
}
BEGIN {
  srand(seed)
  split("travel hotels flights cars guides deals about help blog news cruises rail", sections, " ")
  split("paris london rome berlin madrid lisbon vienna prague oslo dublin athens zurich " \
        "cheap last-minute family luxury weekend summer winter city beach ski " \
        "museum food night river park castle lake island coast village market " \
        "train bus ferry airport tips map", words, " ")
  nwords = 40
  ua[0] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36"
  ua[1] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Safari/605.1.15"
  ua[2] = "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"
  ua[3] = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148"
  ua[4] = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36"
  ua[5] = "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"
  ua[6] = "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)"
  ua[7] = "curl/8.5.0"
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
  engines[0] = "https://www.google.com/search?q="
  engines[1] = "https://www.google.co.uk/search?hl=en&q="
  engines[2] = "https://www.bing.com/search?form=QBLH&q="
  engines[3] = "http://www.google.de/url?sa=t&q="
  seconds = 0
  for (i = 0; i < lines; i++) {
    seconds += pick(6)
    day = 1 + int(seconds / 86400) % 28
    t = seconds % 86400
    date = sprintf("[%02d/%s/2026:%02d:%02d:%02d +0000]", day, months[11], int(t / 3600), int(t % 3600 / 60), t % 60)
    host = sprintf("%d.%d.%d.%d", 10 + pick(200), pick(256), pick(256), 1 + pick(254))
    r = pick(100)
    if (r < 60) file = page()
    else if (r < 85) file = "/images/" words[1 + pick(nwords)] "-" pick(800) ".jpg"
    else if (r < 95) file = "/css/site-" pick(20) ".css"
    else file = "/search.php?dest=" words[1 + pick(nwords)] "&n=" pick(100)
    s = pick(100)
    status = s < 4 ? 404 : s < 7 ? 304 : s < 9 ? 301 : 200
    bytes = status == 304 ? "-" : (status == 404 ? 512 : 200 + pick(90000))
    f = pick(100)
    if (f < 35) ref = "-"
    else if (f < 65) ref = "https://www.example-travel.com" page()
    else if (f < 75) ref = "https://blog" pick(50) ".example.org/posts/" pick(2000)
    else {
      q = words[1 + pick(nwords)]
      for (k = pick(3); k > 0; k--) q = q "+" words[1 + pick(nwords)]
      ref = engines[pick(4)] q
    }
    printf "%s - - %s \"GET %s HTTP/1.1\" %d %s \"%s\" \"%s\"\n", host, date, file, status, bytes, ref, ua[pick(8)]
  }
}'
