# Plays 12 s of silence through the plug layer as the program does (48000 Hz, stereo,
# 10 ms periods, 8 of them) and prints, every 0.1 s, the stream's hw_ptr and delay as
# the kernel reports them and the kernel's monotonic clock read right after (one cat).
aplay -q -D plughw:0,0 -t raw -f S16_LE -r 48000 -c 2 --period-size=480 --buffer-size=3840 -d 12 /dev/zero &
sleep 1
sed 's/^/params /' /proc/asound/card0/pcm0p/sub0/hw_params
i=0
while [ $i -lt 100 ]; do
  cat /proc/asound/card0/pcm0p/sub0/status /proc/timer_list 2>/dev/null | head -n 40 >/tmp/s
  echo "probe $(sed -n 's/^now at \([0-9]*\) nsecs.*/\1/p' /tmp/s) $(sed -n 's/^hw_ptr *: *//p' /tmp/s) $(sed -n 's/^delay *: *//p' /tmp/s)"
  sleep 0.1
  i=$((i+1))
done
wait
