# A decompressor that gives some lines and then fails.
cat good.log
exit 1
