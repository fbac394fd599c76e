BEGIN;id=1;position=0,0;size=-100,-100:window
BEGIN;id=2;position=10,10;style=title:label
label;string=1:
END:label
END:window
